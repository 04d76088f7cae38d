" Quillets macro files, both forms: facts, name tests and their names,
" operators, numbers, the $RPN header. Every spelling of the language is
" here (tests/editor reads this file against the spelling list).
if exists('b:current_syntax')
  finish
endif

syntax case ignore
syntax iskeyword @,48-57,_,$,-

syntax match quilletsHeader /\%^\$RPN/
syntax match quilletsNumber /\<-\?\d\+\>/
syntax match quilletsNumber /\<0x\x*\>/
syntax match quilletsOperator /==\|!=\|>=\|<=\|&&\|||\|\.\.\|[=<>!&|]/
syntax keyword quilletsOperator EQ EQUAL NE GT GE LT LE INSIDE
syntax keyword quilletsKeyword AND OR NOT
syntax match quilletsFact /\$\%(AGE\|MALE\|FEMALE\|CREDITS\|BAUD\|DAYS\|CHANNEL\|CHGROUP\|NOW\|TIME\|HOUR\|MINUTE\|TODAY\|YEAR\|MONTH\|DATE\|DAY\|ANSI\|CSGUI\|EXEMPT\|TERMINAL\|AA\|CS\)\>/
syntax match quilletsNameTest /\$\%(CLASS_\|KEY_\|HASKEY_\|PAGENAME_\|PPAGENAME_\|PARENTPAGENAME_\|PARENT-PAGENAME_\)/ nextgroup=quilletsName
syntax match quilletsName /[A-Za-z0-9=#_?]*/ contained
syntax match quilletsParen /[()]/

highlight default link quilletsHeader PreProc
highlight default link quilletsNumber Number
highlight default link quilletsOperator Operator
highlight default link quilletsKeyword Keyword
highlight default link quilletsFact Identifier
highlight default link quilletsNameTest Type
highlight default link quilletsName String
highlight default link quilletsParen Delimiter

let b:current_syntax = 'quillets'
