' A small test harness for the VBScript clients. Each check counts as passed
' or failed; Finish prints "N passed, N failed" as the last line and sets the
' exit code. A script that stops early never prints that line.
Option Explicit

Dim HarnessPassed, HarnessFailed, HarnessGroup
HarnessPassed = 0
HarnessFailed = 0
HarnessGroup = ""

Sub Group(name)
    HarnessGroup = name
End Sub

Function Describe(value)
    If IsObject(value) Then
        Describe = "<object>"
    ElseIf IsArray(value) Then
        Describe = "<array>"
    ElseIf IsNull(value) Then
        Describe = "Null"
    ElseIf IsEmpty(value) Then
        Describe = "Empty"
    Else
        Describe = TypeName(value) & " " & CStr(value)
    End If
End Function

Sub Record(ok, what)
    If ok Then
        HarnessPassed = HarnessPassed + 1
    Else
        HarnessFailed = HarnessFailed + 1
        WScript.Echo "FAILED [" & HarnessGroup & "] " & what
    End If
End Sub

Sub Check(condition, what)
    Record condition, what
End Sub

' Equal in value and in kind: 1 and "1" differ, Empty equals only Empty.
Sub CheckEqual(actual, expected, what)
    Dim same
    If IsObject(actual) Or IsObject(expected) Then
        same = False
    ElseIf IsEmpty(expected) Or IsEmpty(actual) Then
        same = IsEmpty(actual) And IsEmpty(expected)
    ElseIf VarType(actual) = vbString Or VarType(expected) = vbString Then
        same = (VarType(actual) = VarType(expected)) And (actual = expected)
    Else
        same = (actual = expected)
    End If
    Record same, what & ": got " & Describe(actual) & ", expected " & Describe(expected)
End Sub

' Call with Err.Number right after the statement under On Error Resume Next;
' clears the error for the next statement.
Sub CheckError(number, expected, what)
    Record number = expected, what & ": Err.Number " & number & ", expected " & expected
    Err.Clear
End Sub

Sub Finish()
    WScript.Echo HarnessPassed & " passed, " & HarnessFailed & " failed"
    If HarnessFailed > 0 Or HarnessPassed = 0 Then WScript.Quit 1
    WScript.Quit 0
End Sub
