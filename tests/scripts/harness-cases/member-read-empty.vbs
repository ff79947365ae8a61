' A default-member read outside the bounds: Wine's VBScript does not raise
' DISP_E_BADINDEX from a default member; it gives Empty and goes on, even
' without On Error Resume Next, leaving the code in Err.Number.
' expect: FAILED [read] an element never written (error 0x8002000B pending)
Plan 2
Group "read"
Dim o
Set o = CreateObject("Plexum.Plexum")
o.ReDim 1, 3
Check IsEmpty(o(99)), "an element never written"
CheckEqual o.UpperBound(1), 3, "the check after it"
Finish
