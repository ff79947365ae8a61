' A small test harness for the VBScript clients. A script states how many
' checks it runs (Plan n, before its first check); each check counts as passed
' or failed; Finish prints "N passed, N failed" as the last line and sets the
' exit code. A script that stops early never prints that line.
'
' Under On Error Resume Next a statement that raises is skipped, and so is a
' call whose argument raises: a check whose condition raised never runs, and
' an If or Do While whose condition raised runs its body. So that no check
' passes by accident:
'   - Finish fails a script that ran fewer or more checks than its Plan, or
'     that leaves an error pending after its last check;
'   - Check passes only the Boolean True: Empty (a value whose assignment
'     raised and was skipped), a number, a string or an object fails;
'   - Check and CheckEqual fail when an error is pending (Err.Number set):
'     the condition, or a statement before it, raised and nobody looked
'     (Wine's VBScript does not even raise for a default-member read that
'     fails with DISP_E_BADINDEX, such as o(99): it gives Empty and leaves
'     the code in Err.Number);
'     CheckError and CheckRaised are the checks that look at an error, and
'     clear it.
' Compute a condition into a variable first, then check it: an error the
' computation raised is then pending at the check.
Option Explicit

Dim HarnessRun, HarnessPassed, HarnessFailed, HarnessPlanned, HarnessGroup, HarnessGroupRun, HarnessTally
HarnessRun = 0
HarnessPassed = 0
HarnessFailed = 0
HarnessPlanned = Empty
HarnessGroup = ""
HarnessGroupRun = 0
HarnessTally = ""

Sub Plan(checks)
    If Not IsEmpty(HarnessPlanned) Or HarnessRun > 0 Then
        Failed "plan", "Plan " & checks & " after a Plan or a check"
        Exit Sub
    End If
    HarnessPlanned = checks
End Sub

' The checks of a group are tallied, so that a count that differs from the
' plan says where to look.
Sub Group(name)
    TallyGroup
    HarnessGroup = name
    HarnessGroupRun = 0
End Sub

Sub TallyGroup()
    If HarnessGroupRun = 0 And HarnessGroup = "" Then Exit Sub
    If HarnessTally <> "" Then HarnessTally = HarnessTally & ", "
    HarnessTally = HarnessTally & "[" & HarnessGroup & "] " & HarnessGroupRun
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

' A failure printed outside the count of checks (the plan, a pending error
' at Finish); it still fails the script.
Sub Failed(where, what)
    HarnessFailed = HarnessFailed + 1
    WScript.Echo "FAILED [" & where & "] " & what
End Sub

' Counts one check: passed only for the Boolean True.
Sub Record(ok, what)
    Dim passed
    passed = False
    If Not IsObject(ok) Then
        If VarType(ok) = vbBoolean Then passed = ok
    End If
    HarnessRun = HarnessRun + 1
    HarnessGroupRun = HarnessGroupRun + 1
    If passed Then
        HarnessPassed = HarnessPassed + 1
    Else
        HarnessFailed = HarnessFailed + 1
        WScript.Echo "FAILED [" & HarnessGroup & "] " & what
    End If
End Sub

' The error a check found pending, or "" when there is none; clears it so
' that it fails one check only.
Function PendingError()
    PendingError = ""
    If Err.Number = 0 Then Exit Function
    If Err.Number > 0 And Err.Number < 65536 Then
        PendingError = " (error " & Err.Number
    Else
        PendingError = " (error 0x" & Hex(Err.Number)
    End If
    PendingError = PendingError & " pending"
    If Err.Description <> "" Then PendingError = PendingError & ": " & Err.Description
    PendingError = PendingError & ")"
    Err.Clear
End Function

Sub Check(condition, what)
    Dim pending, kind
    pending = PendingError()
    kind = ""
    If IsObject(condition) Then
        kind = " (the condition is an object, not a Boolean)"
    ElseIf VarType(condition) <> vbBoolean Then
        kind = " (the condition is " & Describe(condition) & ", not a Boolean)"
    End If
    If pending <> "" Or kind <> "" Then
        Record False, what & pending & kind
    Else
        Record condition, what
    End If
End Sub

' Equal in value and in kind: 1 and "1" differ, Empty equals only Empty,
' Null only Null.
Sub CheckEqual(actual, expected, what)
    Dim pending, same
    pending = PendingError()
    If IsObject(actual) Or IsObject(expected) Then
        same = False
    ElseIf IsEmpty(expected) Or IsEmpty(actual) Then
        same = IsEmpty(actual) And IsEmpty(expected)
    ElseIf IsNull(expected) Or IsNull(actual) Then
        same = IsNull(actual) And IsNull(expected)
    ElseIf VarType(actual) = vbString Or VarType(expected) = vbString Then
        same = (VarType(actual) = VarType(expected)) And (actual = expected)
    Else
        same = (actual = expected)
    End If
    Record same And pending = "", what & ": got " & Describe(actual) & ", expected " & Describe(expected) & pending
End Sub

' Call with Err.Number right after the statement under On Error Resume Next;
' clears the error for the next statement.
Sub CheckError(number, expected, what)
    Err.Clear
    Record number = expected, what & ": Err.Number " & number & ", expected " & expected
End Sub

' As CheckError, for a statement that must fail with any error.
Sub CheckRaised(number, what)
    Err.Clear
    Record number <> 0, what & ": Err.Number " & number & ", expected an error"
End Sub

Sub Finish()
    Dim pending
    pending = PendingError()
    If pending <> "" Then Failed "finish", "an error raised after the last check" & pending
    TallyGroup
    If IsEmpty(HarnessPlanned) Then
        Failed "plan", HarnessRun & " checks ran, but the script states no Plan"
    ElseIf HarnessRun <> HarnessPlanned Then
        Failed "plan", HarnessRun & " checks ran, the plan is " & HarnessPlanned & "; by group: " & HarnessTally
    End If
    WScript.Echo HarnessPassed & " passed, " & HarnessFailed & " failed"
    If HarnessFailed > 0 Or HarnessPassed = 0 Then WScript.Quit 1
    WScript.Quit 0
End Sub
