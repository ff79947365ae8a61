' A statement that raises after the last check, its error never looked at.
' expect: FAILED [finish] an error raised after the last check (error 9 pending: Subscript out of range)
Plan 1
Group "after"
Dim a(2)
Check True, "a check"
On Error Resume Next
a(99) = 1
Finish
