# asm-symbols.awk: reads the assembly of the layer check's batches (several units
# compiled as one, at -O0 with line tables, each unit's text preceded by a line
# "#@unit <path>") and prints what each unit's own object would hold, in nm's
# portable format ("<path>.o: name type"): T or W for the global symbols the unit
# would define, U for those it would leave undefined.
#
# Which unit a symbol belongs to:
# - a function: the file of its first line-table entry, if that is one of the batch's
#   units; the calls an instruction makes go to the unit its own line-table entry
#   names (the batch's static initialisation runs every unit's constructors);
# - data: the unit whose marker precedes it (at -O0 top-level definitions come out in
#   source order), except
# - a vtable, which a class emits with its key function (its first out-of-line
#   virtual in the order of declaration, which the object does not keep): the unit
#   of the class's out-of-line destructor, failing that of the first slot that is
#   one of the class's out-of-line functions defined here;
# - code and data a header defines (inline functions, templates, vtables of classes
#   without a key function, guard variables; a comdat group as a whole): every unit
#   that reaches it, directly or through other such code, as each unit compiled
#   alone would emit its own copy; what no unit reaches (the members of an explicit
#   instantiation) the unit whose marker precedes it.
#
# Where a batch differs from its units compiled alone: a unit sees the templates
# that the units before it in the batch define, so it may instantiate one that alone
# it would have left undefined; and a unit that declares an instantiation extern is
# charged with it when the batch instantiates it. Both stay within one folder.
#
# Usage: awk -f asm-symbols.awk BATCH.s...

function reset() {
  split("", unit); split("", fpath); split("", cur); split("", def); split("", isfunc)
  split("", fownf); split("", dunit); split("", symsec); split("", comdat); split("", glob)
  split("", wk); split("", uniq); split("", alias); split("", rfrom); split("", rto)
  split("", rlocf); split("", E); split("", reach); split("", funit); split("", rr); split("", rt); split("", gs); split("", called)
  nunit = 0; nref = 0; sec = ".text"; locf = -1; awaiting = ""; marker = ""; prevsec = ".text"; codesec[".text"] = 1
}

# The file number's unit, or "" for a header (or any file not in the batch).
function unit_of_file(n,   p, k, u) {
  if (!(n in fpath)) return ""
  if (n in funit) return funit[n]
  p = fpath[n]; funit[n] = ""
  for (k = 1; k <= nunit; k++) {
    u = unit[k]
    if (p == u || (length(p) > length(u) && substr(p, length(p) - length(u)) == "/" u)) { funit[n] = u; break }
  }
  return funit[n]
}

# A symbol reached through its alias is that symbol; one in a comdat group is the
# group, which comes out whole wherever one of its symbols is needed (a class's
# destructors, for one).
function resolve(s) { while (s in alias) s = alias[s]; return s }
function rep(s) { s = resolve(s); return ((s in symsec) && comdat[symsec[s]] != "") ? "@" comdat[symsec[s]] : s }

# add units of the set "|a|b|" to E[t]; returns 1 when E[t] grew
function add_set(t, set,   n, a, i, grew) {
  n = split(set, a, "|"); grew = 0
  for (i = 1; i <= n; i++) {
    if (a[i] == "") continue
    if (index(E[t], "|" a[i] "|") == 0) { E[t] = (E[t] == "" ? "|" : E[t]) a[i] "|"; grew = 1 }
  }
  return grew
}

# Whether s names a member function of the class whose vtable is vt.
function member_of(s, vt,   enc, rest, n) {
  enc = substr(vt, 5)
  if (substr(enc, 1, 1) == "N") enc = substr(enc, 2, length(enc) - 2)
  if (index(s, "_ZN" enc) == 1) rest = substr(s, 4 + length(enc))
  else if (index(s, "_ZNK" enc) == 1) rest = substr(s, 5 + length(enc))
  else return 0
  if (match(rest, /^[0-9]+/)) { n = substr(rest, 1, RLENGTH) + 0; rest = substr(rest, RLENGTH + 1 + n) }
  else if (rest ~ /^[CD][0-9]/ || rest ~ /^[a-z][a-z]/) rest = substr(rest, 3)
  else return 0
  return rest ~ /^[EI]/
}

# Spreads the units along the references to reached code until nothing grows.
function spread(nr,   k, grew) {
  do {
    grew = 0
    for (k = 1; k <= nr; k++) if (add_set(rt[k], charged(rr[k]))) grew = 1
  } while (grew)
}

# the units charged with reference i
function charged(i,   u) {
  u = (rlocf[i] >= 0) ? unit_of_file(rlocf[i]) : ""
  return u != "" ? "|" u "|" : E[rep(rfrom[i])]
}

function flush(   s, u, i, k, t, grew, set, n, a, j, type, obj, nr, gs, first, dtor, all) {
  if (nunit == 0) { reset(); return }
  # Owners of the symbols that belong to one unit; the rest are reached.
  for (s in def) {
    if (s in alias) continue
    if (s in isfunc) {
      # a thunk comes out with the function it adjusts the object for
      t = s
      if (sub(/^_ZTh[n]?[0-9]+_/, "_Z", t) || sub(/^_ZTv[n]?[0-9]+_[n]?[0-9]+_/, "_Z", t)) t = resolve(t)
      u = (t in fownf) ? unit_of_file(fownf[t]) : ""
      if (u != "") E[s] = "|" u "|"; else reach[s] = 1
    } else if (s ~ /^_ZTV/) {
      reach[s] = 1; first = ""; dtor = ""; all = ""
      for (i = 1; i <= nref; i++) {
        if (rfrom[i] != s) continue
        t = resolve(rto[i])
        if ((t in isfunc) && !(t in wk) && !comdat[symsec[t]] && member_of(rto[i], s)) {
          u = (t in fownf) ? unit_of_file(fownf[t]) : ""
          if (u == "") continue
          if (first == "") first = u
          if (dtor == "" && rto[i] ~ /D[012]Ev$/) dtor = u
          if (index(all, " " u) == 0) all = all " " u
        }
      }
      if (first != "") { E[s] = "|" (dtor != "" ? dtor : first) "|"; delete reach[s] }
    } else if (comdat[symsec[s]] || dunit[s] == "" || s ~ /^\.L/) reach[s] = 1
    else E[s] = "|" dunit[s] "|"
  }
  n = 0
  for (s in E) if (rep(s) != s) { n++; gs[n] = s }
  for (k = 1; k <= n; k++) { add_set(rep(gs[k]), E[gs[k]]); delete reach[rep(gs[k])] }
  n = 0
  for (s in reach) if (!(rep(s) in E)) { n++; gs[n] = rep(s) }
  for (k = 1; k <= n; k++) reach[gs[k]] = 1
  nr = 0
  for (i = 1; i <= nref; i++) {
    t = rep(rto[i])
    if ((t in reach) && rep(rfrom[i]) != t) { rr[++nr] = i; rt[nr] = t; called[t] = 1 }
  }
  spread(nr)
  # What no unit reaches came out for the unit it stands in (an explicit instantiation
  # instantiates every member): first what nothing here calls, then the rest.
  for (s in reach) if (E[rep(s)] == "" && !(rep(s) in called) && dunit[s] != "") E[rep(s)] = "|" dunit[s] "|"
  spread(nr)
  for (s in reach) if (E[rep(s)] == "" && dunit[s] != "") E[rep(s)] = "|" dunit[s] "|"
  spread(nr)
  for (s in def) { t = rep(s); if (t != s) E[s] = E[t] }
  for (s in def) {
    if (!(s in glob) && !(s in wk) && !(s in uniq)) continue
    type = (s in wk || s in uniq) ? "W" : "T"
    n = split(E[s], a, "|")
    for (j = 1; j <= n; j++) if (a[j] != "") print a[j] ".o: " s " " type
  }
  for (i = 1; i <= nref; i++) {
    t = rto[i]
    if (t ~ /^\./ || ((t in def) && !(t in glob) && !(t in wk) && !(t in uniq))) continue
    n = split(charged(i), a, "|")
    for (j = 1; j <= n; j++)
      if (a[j] != "" && (!(t in def) || index(E[rep(t)], "|" a[j] "|") == 0)) print a[j] ".o: " t " U"
  }
  reset()
}

# the symbols an operand string names
function refs(text,   n, w, i, t) {
  gsub(/%[a-z0-9]+/, " ", text)
  n = split(text, w, /[^A-Za-z0-9_.@]+/)
  for (i = 1; i <= n; i++) {
    t = w[i]; sub(/@.*/, "", t)
    if (t == "" || t ~ /^[0-9]/ || (t ~ /^\./ && t !~ /^\.L/)) continue
    if (!(sec in cur) || cur[sec] == "") continue
    nref++; rfrom[nref] = cur[sec]; rto[nref] = t; rlocf[nref] = (sec in codesec) ? locf : -1
  }
}

BEGIN { reset(); split("rep repz repe repnz repne lock notrack data16 addr32 rex64", p, " "); for (i in p) prefix[p[i]] = 1 }
FNR == 1 && NR > 1 { flush() }
{
  line = $0
  if (line ~ /^\t#@unit /) { marker = substr(line, 9); unit[++nunit] = marker; next }
  if (line ~ /^\t\.section/ || line ~ /^\t\.(text|data|bss)$/ || line ~ /^\t\.previous/) {
    if (line ~ /^\t\.previous/) { t = sec; sec = prevsec; prevsec = t; next }
    prevsec = sec
    if (line ~ /^\t\.section/) {
      s = line; sub(/^\t\.section[ \t]+/, "", s); sub(/,.*/, "", s); sec = s
      if (line ~ /,comdat$/) { g = line; sub(/,comdat$/, "", g); sub(/.*,/, "", g); comdat[sec] = g }
    } else sec = substr(line, 2)
    if (sec ~ /^\.text/) codesec[sec] = 1
    next
  }
  if (sec ~ /^\.(debug|note|init_array|fini_array|comment)/) next
  if (line ~ /^[^ \t.#][^ \t]*:$/) {
    s = substr(line, 1, length(line) - 1)
    cur[sec] = s; def[s] = 1; symsec[s] = sec; dunit[s] = marker
    if (s in isfunc) { awaiting = s; locf = -1 }
    next
  }
  # a local label in data (a constant array of addresses) is data of its own
  if (line ~ /^[.]L[^ \t]*:$/) {
    if (!(sec in codesec)) { s = substr(line, 1, length(line) - 1); cur[sec] = s; def[s] = 1; symsec[s] = sec; reach[s] = 1 }
    next
  }
  if (line !~ /^\t/) next
  split(substr(line, 2), f, /[ \t,]+/)
  d = f[1]
  if (d == ".loc") { locf = f[2] + 0; if (awaiting != "") { fownf[awaiting] = locf; awaiting = "" }; next }
  if (d == ".file") {
    if (match(line, /"[^"]*"([ \t]+"[^"]*")?/)) {
      q = substr(line, RSTART, RLENGTH); n = split(q, w, "\"")
      fpath[f[2] + 0] = (n >= 5 && substr(w[4], 1, 1) != "/") ? w[2] "/" w[4] : (n >= 5 ? w[4] : w[2])
    }
    next
  }
  if (d == ".globl") { glob[f[2]] = 1; next }
  if (d == ".weak") { wk[f[2]] = 1; next }
  if (d == ".type") { if (f[3] == "@function") isfunc[f[2]] = 1; else if (f[3] == "@gnu_unique_object") uniq[f[2]] = 1; next }
  if (d == ".set") { alias[f[2]] = f[3]; def[f[2]] = 1; next }
  if (d == ".comm") { def[f[2]] = 1; symsec[f[2]] = ".bss"; dunit[f[2]] = marker; next }
  if (d == ".quad" || d == ".long" || d == ".8byte" || d == ".4byte" || d == ".value" || d == ".word") {
    refs(substr(line, length(d) + 2)); next
  }
  if (substr(d, 1, 1) == "." || substr(d, 1, 1) == "#") next
  # an instruction: its operands, after the mnemonic and any prefix
  i = 1; while (f[i] in prefix) i++
  t = substr(line, 2); n = index(t, f[i]); t = substr(t, n + length(f[i]))
  refs(t)
}
END { flush() }
