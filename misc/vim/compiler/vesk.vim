" Vim compiler file for vesk: :make runs the current file through veskpp and
" vesk2lua, and the quickfix list reads their diagnostics,
"   FILE:LINE:COL: warning: MESSAGE   (also error: and note:)
" and the messages that name no place ("error: ...", "cannot open ...").
if exists('current_compiler')
  finish
endif
let current_compiler = 'vesk'
let s:cpo_save = &cpo
set cpo&vim

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

" --line-markers lets vesk2lua name the source file and line, not <stdin>.
" The parentheses give the messages of both programs to :make's pipe; the
" bar is escaped twice, for :set and for :make.
CompilerSet makeprg=(veskpp\ --line-markers\ %:S\ \\\|\ vesk2lua\ >/dev/null)
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,
                       \%f:%l:%c:\ %tarning:\ %m,
                       \%f:%l:%c:\ %tote:\ %m,
                       \%trror:\ %m,
                       \%tarning:\ %m,
                       \%+Gcannot\ open\ %.%#

let &cpo = s:cpo_save
unlet s:cpo_save
