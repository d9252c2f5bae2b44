" Vim syntax file for vesk: vesk sources with veskpp's directives, and the
" plain vesk text that vesk2lua reads.
if exists('b:current_syntax')
  finish
endif

" A bare word runs up to white space or one of these characters.
syntax iskeyword @,48-57,_

syntax keyword veskTodo contained TODO FIXME XXX NOTE
syntax match veskLineComment "//.*$" contains=veskTodo,@Spell
syntax region veskBlockComment start="/\*" end="\*/" contains=veskTodo,@Spell
" A block comment may span many lines: find its start when drawing from the middle.
syntax sync ccomment veskBlockComment minlines=200

syntax region veskString start=+"+ skip=+\\.+ end=+"+ contains=veskEscape
syntax region veskString start=+'+ skip=+\\.+ end=+'+ contains=veskEscape
syntax match veskEscape contained "\\."

" Numbers are whole bare words: an integer (0, -12, +7) or a float of two
" characters or more whose exponent has a sign (0.5, 5., .5, 1.5e+3, 1e-2);
" 007, 1e5 and 0e+5 are no numbers.
syntax match veskNumber #\v(^|[ \t{}[\]:=;,<>])@1<=[-+]?(0|[1-9]\d*)\ze([ \t{}[\]:=;,/"'<>]|$)#
syntax match veskFloat #\v(^|[ \t{}[\]:=;,<>])@1<=([^ \t{}[\]:=;,/"'<>]{2})@=[-+]?(0\.|[1-9]\d*\.|\.)\d*([eE][-+]\d*)?\ze([ \t{}[\]:=;,/"'<>]|$)#
syntax match veskFloat #\v(^|[ \t{}[\]:=;,<>])@1<=[-+]?[1-9]\d*[eE][-+]\d*\ze([ \t{}[\]:=;,/"'<>]|$)#

syntax keyword veskBlock def global data header record unit global_def
syntax keyword veskStructure class select
syntax keyword veskType int long short float double single string KEY ID

" \NAME is a macro reference; \begin, \end, \include and \define are
" directives (defined last, so that they win over the macro reference).
syntax match veskMacro "\\\h\w*"
syntax match veskDirective "\\\(begin\|end\|include\|define\)\>"

syntax match veskDelimiter "[{}[\]:=]"
syntax match veskAngle "[<>]"

highlight default link veskTodo Todo
highlight default link veskLineComment Comment
highlight default link veskBlockComment Comment
highlight default link veskString String
highlight default link veskEscape SpecialChar
highlight default link veskNumber Number
highlight default link veskFloat Float
highlight default link veskBlock Keyword
highlight default link veskStructure Structure
highlight default link veskType Type
highlight default link veskMacro Macro
highlight default link veskDirective PreProc
highlight default link veskDelimiter Delimiter
highlight default link veskAngle Special

let b:current_syntax = 'vesk'
