' Moving a native array into a Plexum and back from a script under the real
' script host: FromArray and ToArray of a ROWS x COLUMNS array of numbers,
' against the element loop that does the same (ReDim, a late-bound write of
' every element, then a read of every element into a native array), in the
' same run. The one-call round trip is repeated to be measurable.
'   cscript //nologo whole_array.vbs ROWS COLUMNS
Option Explicit
Dim rows, columns, a, src, dst, i, j, t0, tLoop, tCall, repeats, k, back

rows = CLng(WScript.Arguments(0))
columns = CLng(WScript.Arguments(1))
ReDim src(rows - 1, columns - 1)
ReDim dst(rows - 1, columns - 1)
For i = 0 To rows - 1
    For j = 0 To columns - 1
        src(i, j) = i * columns + j
    Next
Next
Set a = CreateObject("Plexum.Plexum")

t0 = Timer
a.ReDim 0, rows - 1, 0, columns - 1
For i = 0 To rows - 1
    For j = 0 To columns - 1
        a(i, j) = src(i, j)
    Next
Next
For i = 0 To rows - 1
    For j = 0 To columns - 1
        dst(i, j) = a(i, j)
    Next
Next
tLoop = Timer - t0

repeats = 20
t0 = Timer
For k = 1 To repeats
    a.FromArray src
    back = a.ToArray
Next
tCall = (Timer - t0) / repeats
If tCall <= 0 Then tCall = 0.0001

If back(rows - 1, columns - 1) <> src(rows - 1, columns - 1) Or dst(rows - 1, 0) <> src(rows - 1, 0) Then
    WScript.Echo "  !! the arrays did not arrive whole"
    WScript.Quit 1
End If

Function Pad(s, width)
    Pad = s & Space(width - Len(s))
    If Len(s) >= width Then Pad = s & " "
End Function

WScript.Echo Pad("Script", 11) & Pad("FromArray + ToArray", 35) & Pad(rows & "x" & columns, 14) & _
    Pad(CStr(CLng(tCall * 1e6)) & " us", 14) & Pad("element loop in and out", 30) & _
    Pad(CStr(CLng(tLoop * 1e6)) & " us", 14) & "1/" & CLng(tLoop / tCall) & _
    " of the loop (target: 1/50 or less)"
