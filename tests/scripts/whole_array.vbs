' ToArray and FromArray from VBScript: script arrays in and out, their
' bounds, For Each over the result (Wine 8's VBScript has no Join), Split
' results, empty and ten dimensions, objects and nested arrays as elements,
' and the refusals.
' Every value checked is computed first, so an error shows as a failed check.
Plan 38

Const BadIndex = 9
Const TypeMismatch = 13
Const RawBadIndex = &H8002000B

Class Marker
    Public Name
End Class

Dim a, v, src, n, x, text, number, b, obj, big, eleven

Group "a script array in"
Set a = CreateObject("Plexum.Plexum")
Dim grid(2, 1)
For n = 0 To 5
    grid(n Mod 3, n \ 3) = "e" & n
Next
a.FromArray grid
CheckEqual a.Count(1), 3, "rows"
CheckEqual a.Count(2), 2, "columns"
CheckEqual a.LowerBound(1), 0, "lower bound"
CheckEqual a(2, 1), "e5", "last element"
CheckEqual a(1, 0), "e1", "dimension 1 fastest"
grid(0, 0) = "changed"
CheckEqual a(0, 0), "e0", "a copy, not the script's array"

Group "a script array out"
a.ReDim 2, 4, -1, 1
a(3, 0) = 30
v = a.ToArray
CheckEqual IsArray(v), True, "an array"
CheckEqual LBound(v, 1), 2, "lower bound 1"
CheckEqual UBound(v, 1), 4, "upper bound 1"
CheckEqual LBound(v, 2), -1, "lower bound 2"
CheckEqual UBound(v, 2), 1, "upper bound 2"
CheckEqual v(3, 0), 30, "element"
CheckEqual v(2, 1), "e5", "kept element"
a(3, 0) = 31
CheckEqual v(3, 0), 30, "a copy, not the object's elements"

Function Joined(values)
    Dim item, all
    all = ""
    For Each item In values
        all = all & item
    Next
    Joined = all
End Function

Group "For Each"
a.ReDim 0, 2
a(0) = "x" : a(1) = "y" : a(2) = "z"
CheckEqual Joined(a.ToArray), "xyz", "For Each over the result"

Group "Split results"
a.FromArray Split("p,q,r,s", ",")
CheckEqual a.Count(1), 4, "count"
CheckEqual a(3), "s", "last"
CheckEqual Joined(a.ToArray), "pqrs", "round trip"

Group "by value and by reference"
src = Array(1, 2, 3)
a.FromArray (src)
CheckEqual a(2), 3, "an expression"
a.FromArray src
CheckEqual a(1), 2, "a variable"

Group "empty and ten dimensions"
a.ReDim 0, 2, 1, 0
v = a.ToArray
CheckEqual UBound(v, 1), 2, "empty: first dimension"
CheckEqual LBound(v, 2), 1, "empty: lower bound"
CheckEqual UBound(v, 2), 0, "empty: upper bound"
Set b = CreateObject("Plexum.Plexum")
b.FromArray v
CheckEqual b.Count(2), 0, "empty dimension taken"
CheckEqual b.Count(1), 3, "its other dimension"
a.ReDim 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1
a(1, 1, 1, 1, 1, 1, 1, 1, 1, 1) = "corner"
v = a.ToArray
b.FromArray v
CheckEqual b.UpperBound(10), 1, "ten dimensions"
CheckEqual b(1, 1, 1, 1, 1, 1, 1, 1, 1, 1), "corner", "ten dimensions: element"

Group "objects and nested arrays"
Set obj = New Marker
obj.Name = "m"
a.FromArray Array(obj, Array(7, 8))
CheckEqual IsObject(a(0)), True, "an object element"
CheckEqual a(0).Name, "m", "the same object"
v = a(1)
CheckEqual UBound(v), 1, "a nested array"
CheckEqual v(1), 8, "its element"
v = a.ToArray
CheckEqual v(0) Is obj, True, "the object out"

Group "refusals"
On Error Resume Next
a.ReDim 1, 2
a(1) = "kept"
a.FromArray 5
number = Err.Number
Err.Clear
CheckEqual number, TypeMismatch, "not an array"
a.FromArray Empty
number = Err.Number
Err.Clear
CheckEqual number, TypeMismatch, "Empty"
Dim big11(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
a.FromArray big11
number = Err.Number
Err.Clear
CheckEqual number = BadIndex Or number = RawBadIndex, True, "eleven dimensions (" & number & ")"
n = a.Count(1)
text = a(1)
CheckEqual n, 2, "the array as it was"
CheckEqual text, "kept", "its element as it was"
Set b = CreateObject("Plexum.Plexum")
v = b.ToArray
number = Err.Number
Err.Clear
CheckEqual number = BadIndex Or number = RawBadIndex, True, "no array yet (" & number & ")"
On Error GoTo 0

Finish
