' The whole array out of a Plexum through the script host's late-bound call,
' b = t.ToArray, against b = F() of a script function answering a native
' array of the same ROWS x COLUMNS numbers, in the same run: each a new
' array in b, the old one given back. Repeated to be measurable.
'   cscript //nologo late_bound.vbs ROWS COLUMNS REPEATS
Option Explicit
Dim rows, columns, repeats, src, t, b, i, j, k, t0, tF, tCall

rows = CLng(WScript.Arguments(0))
columns = CLng(WScript.Arguments(1))
repeats = CLng(WScript.Arguments(2))
ReDim src(rows - 1, columns - 1)
For i = 0 To rows - 1
    For j = 0 To columns - 1
        src(i, j) = i * columns + j
    Next
Next
Set t = CreateObject("Plexum.Plexum")
t.FromArray src

Function F()
    F = src
End Function

' One of each first: both run on warm memory.
b = F()
b = t.ToArray
t0 = Timer
For k = 1 To repeats
    b = F()
Next
tF = (Timer - t0) / repeats
t0 = Timer
For k = 1 To repeats
    b = t.ToArray
Next
tCall = (Timer - t0) / repeats
If tF <= 0 Then tF = 0.0001

If b(rows - 1, columns - 1) <> src(rows - 1, columns - 1) Then
    WScript.Echo "  !! the array did not arrive whole"
    WScript.Quit 1
End If

Function Pad(s, width)
    Pad = s & Space(width - Len(s))
    If Len(s) >= width Then Pad = s & " "
End Function

WScript.Echo Pad("Script", 11) & Pad("b = t.ToArray", 35) & Pad(rows & "x" & columns, 14) & _
    Pad(CStr(CLng(tCall * 1e6)) & " us", 14) & Pad("b = F(), a native array", 30) & _
    Pad(CStr(CLng(tF * 1e6)) & " us", 14) & CStr(Int(tCall / tF * 100 + 0.5) / 100) & _
    "x (target <= 1.10x)"
