[InputWordsSet]
{0:Input Texts Set}
{1:Novels}
C:\texts\a.txt
C:\texts\b.htm
[ExcludedWordsSet]
{0:Exclusions Set}
[SearchTemplates]
house*
[SearchWordForms]
[Options]
Order=1
Top=0,0
MinWordFreq=1
MinWordLen=1
WordType=1
ExtendedSymbols=
Delimeters=.,!?:;+=/'"(){}[]<>\
CodePage=WIN
UnicodeFont=
Language=EN
IgnoreCase=TRUE
SubDirSearch=TRUE
XQuery=FALSE
XOperation=0
FileFilter=*.htm
OutputFile=C:\TEMP\qs$index.htm
