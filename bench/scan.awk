# The caller-log scan written as a plain awk script, the peer the fast scan
# is measured against. Run it with LC_ALL=C so that letters are bytes.
#
# Lines end at CR, and an LF directly after the CR belongs to the line end
# (the generated logs hold no NUL, Ctrl-Z or lone LF, which this script does
# not model). Each line is cleaned (a-z to capitals, blanks trimmed), then:
# "CONFERENCE JOINED" counts a join for the text up to its first ")";
# otherwise "MESSAGE LEFT" counts a message for the name cut by the QMAIL,
# parenthesis or plain form. Prints each conference, in the order of first
# occurrence, with its joins and messages.
BEGIN { RS = "\r"; count = 0 }
{
  line = $0
  if (NR > 1 && substr(line, 1, 1) == "\n") line = substr(line, 2)
  l = toupper(line)
  sub(/^ +/, "", l)
  sub(/ +$/, "", l)
  name = ""
  if (index(l, "CONFERENCE JOINED")) {
    kind = "join"
    name = substr(l, 1, index(l, ")"))
  } else if (index(l, "MESSAGE LEFT")) {
    kind = "message"
    if (index(l, "VIA QMAIL")) {
      p = index(l, "("); q = index(l, "#")
      if (p > 0 && q > p) {
        first = substr(l, p, q - p - 1)
        s = index(first, " ")
        if (s > 0) name = substr(first, s + 1) " " substr(first, 1, s - 1)
      }
    } else if (index(l, ")")) {
      p = index(l, ":"); q = index(l, ")")
      if (p <= q) name = substr(l, p + 2, q - p - 1)
    } else {
      p = index(l, ":"); q = index(l, "#")
      if (q >= p + 3) name = substr(l, p + 2, q - p - 3)
    }
  }
  if (name == "") next
  if (!(name in joins)) { order[++count] = name; joins[name] = 0; messages[name] = 0 }
  if (kind == "join") joins[name]++; else messages[name]++
}
END {
  for (i = 1; i <= count; i++) printf "%s\t%d\t%d\n", order[i], joins[order[i]], messages[order[i]]
}
