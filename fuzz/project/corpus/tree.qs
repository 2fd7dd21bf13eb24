[InputWordsSet]
{0:In}
{5:deep}
{2:B}
{-3:neg}
{x:nonnum}
{1 nocolon
{1:C:\drive\path}
{1:
/a/file
[Notes]
{1:hidden}
;comment

[ExcludedWordsSet]{0:Ex}
{1:F}
/x
{0:Third}
