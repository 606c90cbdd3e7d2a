# One stage of the benchmark's Unix pipeline: the fields of one kind, in
# hex as xxd wrote them, made text. -v kind=zoned|packed|binary|text.
function hexval(h,   i, v) {
  v = 0
  for (i = 1; i <= length(h); i++) v = v * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
  return v
}
# Digits with the point scale places from the end, no leading zeros.
function decimal(minus, digits, scale,   whole, frac) {
  sub(/^0+/, "", digits)
  while (length(digits) <= scale) digits = "0" digits
  whole = substr(digits, 1, length(digits) - scale)
  if (whole == "") whole = "0"
  frac = scale > 0 ? "." substr(digits, length(digits) - scale + 1) : ""
  if (whole ~ /^0$/ && frac !~ /[1-9]/) minus = 0
  return (minus ? "-" : "") whole frac
}
function zoned(h, scale,   d, i, z) {
  d = ""
  for (i = 2; i <= length(h); i += 2) d = d substr(h, i, 1)
  z = substr(h, length(h) - 1, 1)
  return decimal(z == "d" || z == "b", d, scale)
}
function packed(h, scale,   s) {
  s = substr(h, length(h), 1)
  return decimal(s == "d" || s == "b", substr(h, 1, length(h) - 1), scale)
}
function binary(h, signed,   v, top) {
  v = hexval(h)
  top = 2 ^ (4 * length(h))
  if (signed && v >= top / 2) v -= top
  return sprintf("%.0f", v)
}
function text(h,   s, i) {
  s = ""
  for (i = 1; i <= length(h); i += 2) s = s E[substr(h, i, 2)]
  return s
}
BEGIN {
  FS = OFS = ","
  a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .-"
  split("c1 c2 c3 c4 c5 c6 c7 c8 c9 d1 d2 d3 d4 d5 d6 d7 d8 d9 e2 e3 e4 e5 e6 e7 e8 e9 " \
        "81 82 83 84 85 86 87 88 89 91 92 93 94 95 96 97 98 99 a2 a3 a4 a5 a6 a7 a8 a9 " \
        "f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 40 4b 60", code, " ")
  for (i = 1; i <= 65; i++) E[code[i]] = substr(a, i, 1)
}
kind == "zoned" { $1 = zoned($1, 0); $3 = zoned($3, 2); $8 = zoned($8, 0) }
kind == "packed" { $4 = packed($4, 2); $7 = packed($7, 4) }
kind == "binary" { $5 = binary($5, 1); $9 = binary($9, 0) }
kind == "text" { $2 = text($2); $6 = text($6); $10 = text($10) }
{ print }
