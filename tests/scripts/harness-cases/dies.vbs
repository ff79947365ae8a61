' An error without On Error Resume Next ends the script silently.
' expect: run-script: dies.vbs did not finish (a parse error or an unhandled error stops it silently)
Plan 1
Group "dies"
Dim a(2)
a(99) = 1
Check True, "never reached"
Finish
