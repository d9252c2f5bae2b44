" Vim file-type detection for vesk: sources (.vesk, .vsk) and the plain text
" that veskpp writes (.vpp).
autocmd BufRead,BufNewFile *.vesk,*.vsk,*.vpp setfiletype vesk
