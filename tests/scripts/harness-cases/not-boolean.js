// A value given as a condition: any index found, even a wrong one, would
// count as true.
// expect: FAILED [values] the text holds "b" (the condition is number -1, not a Boolean)
plan(1);
group("values");
check("abc".indexOf("z"), "the text holds \"b\"");
finish();
