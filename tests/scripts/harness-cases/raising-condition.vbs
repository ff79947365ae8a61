' A check whose condition raises under On Error Resume Next is skipped.
' expect: FAILED [plan] 1 checks ran, the plan is 2; by group: [skipped] 1
Plan 2
Group "skipped"
Dim a(2)
On Error Resume Next
Check a(99) = 1, "an element outside the bounds"
On Error GoTo 0
Check True, "the check after it"
Finish
