[InputWordsSet]
{0:Входные тексты}
{1:Романы}
C:\Тексты\Анна.txt
[SearchTemplates]
дом*
[Options]
Language=RU
