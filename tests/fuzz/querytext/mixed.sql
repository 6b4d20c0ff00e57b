select * from "a.DBF", b.dbf where x = 'c.DBF' -- d.DBF
/* e.DBF */ union select * from F.DBF