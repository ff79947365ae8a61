' A loop that runs its checks fewer times than the plan says.
' expect: FAILED [plan] 2 checks ran, the plan is 3; by group: [loop] 2
Plan 3
Group "loop"
Dim k
For k = 1 To 2
    Check k > 0, "turn " & k
Next
Finish
