' What a Plexum does that a VBScript array cannot: a table that grows and
' shrinks in ANY dimension with its data kept. VBScript's own ReDim Preserve
' can change only the last dimension, and it has no way at all to insert or
' delete a row or a column in the middle, or to add or drop a dimension.
Option Explicit

Dim table, r, c, architecture, bits, module

' A host loads only the module of its own bitness: a 32-bit script host needs
' Plexum32.dll, a 64-bit one Plexum64.dll. Windows tells a process its kind in
' PROCESSOR_ARCHITECTURE: x86 for a 32-bit process, AMD64 for a 64-bit one.
architecture = CreateObject("WScript.Shell").Environment("Process")("PROCESSOR_ARCHITECTURE")
If architecture = "x86" Then bits = 32 Else bits = 64
module = "Plexum" & bits & ".dll"
WScript.Echo "A " & bits & "-bit script host (" & architecture & "): it uses " & module & "."
WScript.Echo ""

On Error Resume Next
Set table = CreateObject("Plexum.Plexum")
If Err.Number <> 0 Then
    WScript.Echo "CreateObject(""Plexum.Plexum"") failed with error " & Err.Number & _
                 ": " & module & " is not registered for " & bits & "-bit hosts (README.md, ""Error 429"")."
    WScript.Quit 1
End If
On Error GoTo 0

' Prints a two-dimensional Plexum as a grid, with its bounds; "." is empty.
Sub Show(title, t)
    Dim i, j, text, cell
    WScript.Echo title
    WScript.Echo "  rows " & t.LowerBound(1) & " to " & t.UpperBound(1) & _
                 ", columns " & t.LowerBound(2) & " to " & t.UpperBound(2)
    For i = t.LowerBound(1) To t.UpperBound(1)
        text = "    "
        For j = t.LowerBound(2) To t.UpperBound(2)
            cell = t(i, j)
            If IsEmpty(cell) Then cell = "."
            text = text & Left(cell & "          ", 10)
        Next
        WScript.Echo RTrim(text)
    Next
    WScript.Echo ""
End Sub

' 1. A 3 x 4 table; each cell names its row and column.
table.ReDim 1, 3, 1, 4
For r = 1 To 3
    For c = 1 To 4
        table(r, c) = "r" & r & "c" & c
    Next
Next
Show "1. A table of 3 rows and 4 columns:", table

' 2. More rows: the FIRST dimension changes, every cell keeps its place.
table.ReDim 1, 5, 1, 4
table(5, 1) = "new"
Show "2. Re-dimensioned to 5 rows, data kept (ReDim Preserve cannot do this):", table

' 3. A row and a column inserted in the middle: the cells behind move along.
table.Insert 1, 2
table.Insert 2, 3
table(2, 3) = "inserted"
Show "3. A row inserted at 2 and a column inserted at 3:", table

' 4. And deleted again.
table.Delete 1, 2
table.Delete 2, 3
Show "4. That row and that column deleted again:", table

' 5. A third dimension in front: the table becomes page 0 of a book.
table.InsertDim 1, 0, 1
WScript.Echo "5. A dimension added in front: " & table.Count(1) & " pages of " & _
             table.Count(2) & " x " & table.Count(3)
WScript.Echo "   page 0, row 1, column 2 holds " & table(0, 1, 2) & _
             "; page 1 is empty: " & IsEmpty(table(1, 1, 2))
table.Set "page 1", 1, 1, 1
WScript.Echo ""

' 6. The added dimension removed: page 0, its first index, is the table again.
table.DeleteDim 1
Show "6. The dimension removed again: page 0 stays, page 1 goes:", table

WScript.Echo "Demo finished."
