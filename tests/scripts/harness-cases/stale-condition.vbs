' A condition computed into a variable that already holds True: the
' assignment raises and is skipped, the old True stays; the error is pending.
' expect: FAILED [stale] the element is "x" (error 9 pending: Subscript out of range)
Plan 1
Group "stale"
Dim a(2), ok
ok = True
On Error Resume Next
ok = (a(99) = "x")
Check ok, "the element is ""x"""
On Error GoTo 0
Finish
