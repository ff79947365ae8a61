# Turns a Wine registry file (system.reg, user.reg) into sorted-ready lines:
# "[key]" for each key and "[key] value" for each of its values, with the
# write times left out. Keys below a prefix in the variable `volatile` (a
# list separated by "|") are left out: Wine enumerates devices anew whenever
# a prefix's services start, whatever was installed.
BEGIN { n = split(volatile, skip, "|") }
function kept(key,   i) {
    for (i = 1; i <= n; ++i)
        if (skip[i] != "" && index(key, skip[i]) == 1) return 0
    return 1
}
/^\[/ {
    key = $0
    sub(/\][^]]*$/, "]", key)
    keep = kept(substr(key, 2))
    if (keep) print key
    value = ""
    next
}
/^#/ || /^;/ || /^WINE REGISTRY/ { next }
/^[ \t]*$/ { next }
{
    line = $0
    if (value != "") { sub(/^[ \t]+/, "", line); value = value line } else value = line
    if (value ~ /\\$/) { sub(/\\$/, "", value); next }
    if (keep) print key " " value
    value = ""
}
