[Options]
 TOP = 5,100
Top=7
Top=5 ,100
IgnoreCase=True
SubDirSearch= TRUE
XQuery=yes
OutputIndexType=2
Order=$1F
SearchQuery=dom*
SearchQuery=
SearchQuery=[x
noequals
=5
MinWordLen=99999999999
[SearchTemplates]
t1
