[InputWordsSet]
{0:Вход}
[SearchWordForms]
дома
