" Run by vim.sh in a Vim that has opened sample.vesk: checks the file type,
" the syntax groups listed in $VESK_CASES and the compiler's errorformat, and
" writes the failures, then "done", to $VESK_OUT.
let s:fail = []
if &filetype !=# 'vesk'
  call add(s:fail, 'file type is "' . &filetype . '", expected vesk')
endif
if get(b:, 'current_syntax', '') !=# 'vesk'
  call add(s:fail, 'the vesk syntax is not loaded')
endif
if v:errmsg !=# ''
  call add(s:fail, 'error while loading: ' . v:errmsg)
endif

for s:case in readfile($VESK_CASES)
  if s:case =~# '^#'
    continue
  endif
  let [s:lnum, s:text, s:group; s:rest] = split(s:case, "\t")
  let s:col = stridx(getline(s:lnum), s:text) + 1
  if s:col == 0
    call add(s:fail, 'line ' . s:lnum . ' has no ' . s:text)
    continue
  endif
  let s:got = synIDattr(synID(s:lnum, s:col, 1), 'name')
  if s:got !=# (s:group ==# '-' ? '' : s:group)
    call add(s:fail, 'line ' . s:lnum . ' ' . s:text . ': group "' . s:got . '", expected ' . s:group)
  endif
endfor

" The compiler reads located diagnostics and the messages that name no place.
compiler vesk
let s:lines = [
  \ 'main.vesk:3:5: warning: expected `:'' after `hp'', found `='' ',
  \ 'inc/stats.vesk:12:1: error: cannot find macro named `HQ''',
  \ 'main.vesk:1:1: note: included from here',
  \ '<stdin>:2:7: error: a struct value is not closed',
  \ 'error: cannot find the file `x.vesk''',
  \ 'warning: obsolete style comment was found.',
  \ 'cannot open input file: missing.vesk',
  \ ]
" file, line, column, type, text
let s:want = [
  \ ['main.vesk', 3, 5, 'w', 'expected `:'' after `hp'', found `='' '],
  \ ['inc/stats.vesk', 12, 1, 'e', 'cannot find macro named `HQ'''],
  \ ['main.vesk', 1, 1, 'n', 'included from here'],
  \ ['<stdin>', 2, 7, 'e', 'a struct value is not closed'],
  \ ['', 0, 0, 'e', 'cannot find the file `x.vesk'''],
  \ ['', 0, 0, 'w', 'obsolete style comment was found.'],
  \ ['', 0, 0, '', 'cannot open input file: missing.vesk'],
  \ ]
" :cgetfile reads with the buffer's own 'errorformat', as :make does.
call writefile(s:lines, $VESK_OUT . '.diagnostics')
execute 'cgetfile' fnameescape($VESK_OUT . '.diagnostics')
let s:qf = getqflist()
if len(s:qf) != len(s:want)
  call add(s:fail, 'quickfix has ' . len(s:qf) . ' entries, expected ' . len(s:want))
endif
for s:i in range(min([len(s:qf), len(s:want)]))
  let s:e = s:qf[s:i]
  let s:got = [s:e.bufnr ? bufname(s:e.bufnr) : '', s:e.lnum, s:e.col, s:e.type, s:e.text]
  if s:got !=# s:want[s:i]
    call add(s:fail, 'quickfix for "' . s:lines[s:i] . '": ' . string(s:got) . ', expected ' . string(s:want[s:i]))
  endif
endfor

" :make runs the chain on a file with an undefined macro: the error and the
" note with its place reach the quickfix list.
let $PATH = $VESK_BIN . ':' . $PATH
execute 'edit' fnameescape($VESK_MAKE)
compiler vesk
call setqflist([], "f")
silent make!
let s:got = map(getqflist(), '[v:val.lnum ? bufname(v:val.bufnr) : "", v:val.lnum, v:val.col, v:val.type, v:val.text]')
for s:want in [['', 0, 0, 'e', 'cannot find macro named `HQ'''],
             \ [$VESK_MAKE, 3, 9, 'n', 'referred to here']]
  if index(s:got, s:want) < 0
    call add(s:fail, ':make gave ' . string(s:got) . ', without ' . string(s:want))
  endif
endfor

call writefile(s:fail + ['done'], $VESK_OUT)
qall!
