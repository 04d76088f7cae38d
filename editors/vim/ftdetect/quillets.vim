" Quillets macro files: a file is one when the board above it (the nearest
" directory that holds VE_VO.MCV) names it with KEYFILES, the options file's
" fifth entry: its directory part and pattern, taken from the board's
" directory, matched ignoring case as the host matches file names.
function! s:QuilletsDetect(file) abort
  let l:options = findfile('VE_VO.MCV', fnamemodify(a:file, ':p:h') . ';')
  if empty(l:options)
    return
  endif
  let l:board = fnamemodify(l:options, ':p:h')
  let l:text = join(filter(readfile(l:options), 'v:val !~# "^\\s*#"'), "\n")
  let l:values = []
  call substitute(l:text, '{\zs[^}]*\ze}', '\=add(l:values, submatch(0))', 'g')
  if len(l:values) < 5
    return
  endif
  let l:spec = substitute(trim(l:values[4]), '\\', '/', 'g')
  let l:full = l:spec =~# '^/' ? l:spec : l:board . '/' . substitute(l:spec, '^\./', '', '')
  if fnamemodify(a:file, ':p') =~? glob2regpat(l:full)
    " The board decides: its macro files are Quillets whatever their extension
    " means elsewhere (.mac is also assembler).
    set filetype=quillets
  endif
endfunction

augroup quillets_ftdetect
  autocmd!
  autocmd BufRead,BufNewFile * call s:QuilletsDetect(expand('<afile>'))
augroup END
