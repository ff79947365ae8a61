' An If whose condition raises runs its Then branch.
' expect: FAILED [if] the element is "x" (error 9 pending: Subscript out of range)
Plan 1
Group "if"
Dim a(2)
On Error Resume Next
If a(99) = "x" Then Check True, "the element is ""x""" Else Check False, "the element is not ""x"""
On Error GoTo 0
Finish
