' The final release of an array whose element's Class_Terminate takes a new
' reference to it: the reference keeps the object, without array, as before
' its first ReDim; a ReDim makes it usable again, and it goes with that
' reference. Prints "<n> checks, <m> failed"; the runner wants all 7.
Option Explicit

Dim a, keep, checks, failed, n, number
checks = 0
failed = 0

Sub Check(ok, what)
    checks = checks + 1
    If ok <> True Then
        failed = failed + 1
        WScript.Echo "FAILED " & what
    End If
End Sub

Class Obj
    Private Sub Class_Terminate()
        Set keep = a
    End Sub
End Class

Set a = CreateObject("Plexum.Plexum")
a.ReDim 1, 2
a.Set New Obj, 1
Set a = Nothing

Check IsObject(keep), "the terminate took a reference"
On Error Resume Next
n = keep.Count(1)
number = Err.Number
Err.Clear
On Error GoTo 0
Check number = 9 Or number = &H8002000B, "Count without array: error " & Hex(number)
keep.ReDim 1, 100
n = keep.Count(1)
Check n = 100, "Count after ReDim: " & n
keep(100) = "x"
n = keep(100)
Check n = "x", "the last element: " & n
n = keep(1)
Check IsEmpty(n), "the first element is empty"
keep.Clear
Set keep = Nothing
Check IsEmpty(a) Or Not IsObject(a) Or a Is Nothing, "a was set to Nothing"
Check Not IsObject(keep) Or keep Is Nothing, "keep was let go"
WScript.Echo checks & " checks, " & failed & " failed"
