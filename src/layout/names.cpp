#include "layout/names.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace layout {

namespace {

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char &c : u)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return u;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string SqlName(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 1);
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = (unsigned char)name[i++];
    if (c >= 0x80) {
      while (i < name.size() && ((unsigned char)name[i] & 0xC0) == 0x80) ++i;
      out += '_';
    } else if (c >= 'A' && c <= 'Z') {
      out += (char)(c + 32);
    } else if ((c >= 'a' && c <= 'z') || IsDigit((char)c) || c == '_') {
      out += (char)c;
    } else {
      out += '_';
    }
  }
  if (!out.empty() && IsDigit(out[0])) out.insert(out.begin(), '_');
  return out;
}

void MakeDistinct(std::vector<std::string> *names, const std::vector<bool> &fixed) {
  std::unordered_set<std::string> all, used;
  for (size_t i = 0; i < names->size(); ++i) {
    if ((*names)[i].empty()) continue;
    all.insert(Upper((*names)[i]));
    if (fixed[i]) used.insert(Upper((*names)[i]));
  }
  std::unordered_map<std::string, unsigned long> next;  // the suffix to try next, by name
  for (size_t i = 0; i < names->size(); ++i) {
    std::string &name = (*names)[i];
    if (name.empty() || fixed[i]) continue;
    const std::string u = Upper(name);
    if (used.insert(u).second) continue;
    unsigned long &k = next.try_emplace(u, 2).first->second;
    for (;; ++k) {
      std::string candidate = name + "_" + std::to_string(k);
      std::string cu = Upper(candidate);
      if (all.count(cu) || used.count(cu)) continue;
      used.insert(std::move(cu));
      name = std::move(candidate);
      break;
    }
  }
}

namespace {

// The copybook's tree as names are found in it: each item's group, and
// its name as written.
struct Tree {
  const qrn::Copybook &book;
  std::vector<uint32_t> parent;  // 0 for the top and what is in no record
  std::string Name(uint32_t at) const { return book.names.substr(book.items[at].name_at, book.items[at].name_len); }
  bool Named(uint32_t at) const { return at != 0 && !book.items[at].filler; }
  // The nearest named group around the item; 0 for none.
  uint32_t Around(uint32_t at) const {
    do at = parent[at];
    while (at != 0 && !Named(at));
    return at;
  }
};

// The named items that hold fields, in the order they stand: those of the
// table alone, the elementary ones; or all the others, REDEFINES
// alternatives (and records after the first) and groups.
void Walk(Tree *tree, uint32_t at, bool every, bool apart, std::vector<uint32_t> *named) {
  const std::deque<qrn::Item> &items = tree->book.items;
  for (uint32_t c = items[at].child; c != 0; c = items[c].next) {
    const bool alternative = apart || items[c].redefines;
    if (!every && alternative) continue;
    tree->parent[c] = at;
    const bool group = items[c].child != 0;
    if (tree->Named(c) && (every ? group || alternative : !group)) named->push_back(c);
    Walk(tree, c, every, alternative, named);
  }
}

using Unique = std::unordered_map<uint32_t, std::string>;

// Items of one name, each put behind the nearest group name that tells it
// from the others and from every name already taken; one that none tells
// apart keeps its own.
void TellApart(const Tree &tree, const std::vector<uint32_t> &same, std::unordered_set<std::string> *taken,
               Unique *unique) {
  std::vector<std::pair<uint32_t, uint32_t>> pending;  // an item, and the group its name may stand behind
  for (uint32_t x : same) pending.emplace_back(x, tree.Around(x));
  while (!pending.empty()) {
    std::unordered_map<std::string, int> seen;
    for (const auto &[x, group] : pending)
      if (group != 0) ++seen[Upper(tree.Name(group) + "-" + tree.Name(x))];
    std::vector<std::pair<uint32_t, uint32_t>> still;
    for (const auto &[x, group] : pending) {
      if (group == 0) continue;
      std::string candidate = tree.Name(group) + "-" + tree.Name(x);
      std::string u = Upper(candidate);
      if (seen[u] == 1 && !taken->count(u)) {
        taken->insert(std::move(u));
        (*unique)[x] = std::move(candidate);
      } else {
        still.emplace_back(x, tree.Around(group));
      }
    }
    pending = std::move(still);
  }
}

// The items' names into *unique, unique among them and apart from every
// name *unique holds already.
void NameItems(const Tree &tree, const std::vector<uint32_t> &named, Unique *unique) {
  std::unordered_set<std::string> taken;
  std::vector<std::string> names;
  for (const auto &[x, name] : *unique) {
    taken.insert(Upper(name));
    names.push_back(name);
  }
  std::vector<bool> fixed(names.size(), true);
  std::unordered_map<std::string, std::vector<uint32_t>> by_name;
  std::vector<std::string> order;  // the names, as they first stand
  for (uint32_t x : named) {
    std::vector<uint32_t> &same = by_name[Upper(tree.Name(x))];
    if (same.empty()) order.push_back(Upper(tree.Name(x)));
    same.push_back(x);
    (*unique)[x] = tree.Name(x);
  }
  std::vector<const std::string *> shared;  // names another item has too
  for (const std::string &u : order)
    if (by_name[u].size() > 1 || taken.count(u)) shared.push_back(&u);
  for (const std::string &u : order) taken.insert(u);
  for (const std::string *u : shared) TellApart(tree, by_name[*u], &taken, unique);
  for (uint32_t x : named) names.push_back((*unique)[x]);
  fixed.resize(names.size(), false);
  MakeDistinct(&names, fixed);
  size_t i = names.size() - named.size();
  for (uint32_t x : named) (*unique)[x] = std::move(names[i++]);
}

// A field stands in a REDEFINES alternative, or a record after the first.
bool InAlternative(const Tree &tree, uint32_t at) {
  for (; at != 0; at = tree.parent[at])
    if (tree.book.items[at].redefines) return true;
  return false;
}

// Each named group's fields, and an elementary item's when it occurs: an
// alternative inside it is no part of it.
std::vector<Group> Groups(const Tree &tree, const std::vector<qrn::CopyField> &rows,
                          const std::vector<uint32_t> &named, const Unique &unique) {
  std::unordered_map<uint32_t, std::vector<size_t>> of;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (uint32_t at = rows[i].item; at != 0; at = tree.parent[at]) {
      of[at].push_back(i);
      if (tree.book.items[at].redefines) break;
    }
  }
  std::vector<Group> groups;
  for (uint32_t x : named) {
    auto it = of.find(x);
    if (it != of.end() && (tree.book.items[x].child != 0 || it->second.size() > 1))
      groups.push_back({unique.at(x), std::move(it->second)});
  }
  return groups;
}

}  // namespace

void CopyNames(const qrn::Copybook &book, std::vector<qrn::CopyField> *rows, size_t *table,
               std::vector<Group> *groups) {
  Tree tree{book, std::vector<uint32_t>(book.items.size(), 0)};
  std::vector<uint32_t> fields, others;
  Unique unique;
  if (!book.items.empty()) Walk(&tree, 0, false, false, &fields);
  NameItems(tree, fields, &unique);
  const bool every = groups != nullptr;
  if (every && !book.items.empty()) Walk(&tree, 0, true, false, &others);
  if (every) NameItems(tree, others, &unique);
  for (qrn::CopyField &row : *rows) row.name = unique[row.item] + row.name.substr(book.items[row.item].name_len);
  auto first = std::stable_partition(rows->begin(), rows->end(),
                                     [&](const qrn::CopyField &row) { return !InAlternative(tree, row.item); });
  *table = (size_t)(first - rows->begin());
  if (!every) return;
  // The record's items that occur stand for their fields too.
  others.insert(others.begin(), fields.begin(), fields.end());
  *groups = Groups(tree, *rows, others, unique);
}

namespace {

constexpr size_t kListed = 40;  // names a refusal lists before it counts the rest
constexpr size_t kListedBytes = 64;  // of a name listed: a control file's may be megabytes

// The name as a list shows it: a long one cut where a character begins.
std::string Shown(const std::string &name) {
  if (name.size() <= kListedBytes) return name;
  size_t cut = kListedBytes;
  while (cut > 0 && ((unsigned char)name[cut] & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + "...";
}

// The names in one form, unique: the fields', then the groups'.
struct Names {
  std::vector<std::string> fields, groups;
};

// The table's names apart among themselves first, as they are when
// nothing else is offered, then the rest apart from them.
void TableFirst(std::vector<std::string> *names, std::vector<bool> fixed, size_t table) {
  std::vector<std::string> head(names->begin(), names->begin() + (ptrdiff_t)table);
  MakeDistinct(&head, std::vector<bool>(fixed.begin(), fixed.begin() + (ptrdiff_t)table));
  std::move(head.begin(), head.end(), names->begin());
  std::fill(fixed.begin(), fixed.begin() + (ptrdiff_t)table, true);
  MakeDistinct(names, fixed);
}

Names Written(const Offer &offer, std::vector<bool> *fixed) {
  Names n;
  for (size_t i = 0; i < offer.fields.size(); ++i) {
    const bool unnamed = offer.fields[i].name.empty();
    n.fields.push_back(unnamed ? "FIELD" + std::to_string(i + 1) : offer.fields[i].name);
    fixed->push_back(unnamed);
  }
  TableFirst(&n.fields, *fixed, offer.table);
  for (const Group &g : offer.groups) n.groups.push_back(g.name);
  return n;
}

Names AsSql(const Names &written, const std::vector<bool> &fixed, size_t table) {
  Names n;
  for (size_t i = 0; i < written.fields.size(); ++i)
    n.fields.push_back(fixed[i] ? written.fields[i] : SqlName(written.fields[i]));
  TableFirst(&n.fields, fixed, table);
  for (const std::string &g : written.groups) n.groups.push_back(SqlName(g));
  MakeDistinct(&n.groups, std::vector<bool>(n.groups.size(), false));
  return n;
}

// Where a name given is looked for: the form in force first, fields
// before groups.
struct Index {
  std::unordered_map<std::string, size_t> at[4];  // fields, groups; in force, then the other
  void Add(int which, const std::vector<std::string> &names) {
    for (size_t i = 0; i < names.size(); ++i) at[which].try_emplace(Upper(names[i]), i);
  }
};

std::string Listed(const Names &shown) {
  std::unordered_set<std::string> fields;
  for (const std::string &f : shown.fields) fields.insert(Upper(f));
  std::vector<const std::string *> all;
  for (const std::string &f : shown.fields) all.push_back(&f);
  for (const std::string &g : shown.groups)
    if (!fields.count(Upper(g))) all.push_back(&g);
  std::string line;
  for (size_t i = 0; i < all.size() && i < kListed; ++i) {
    if (i > 0) line += ", ";
    line += Shown(*all[i]);
  }
  if (all.size() > kListed) line += ", and " + std::to_string(all.size() - kListed) + " more";
  return line;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

std::vector<std::string> Split(std::string_view list) {
  std::vector<std::string> names;
  for (size_t from = 0;;) {
    size_t comma = list.find(',', from);
    names.push_back(Trimmed(list.substr(from, comma == std::string_view::npos ? list.npos : comma - from)));
    if (comma == std::string_view::npos) return names;
    from = comma + 1;
  }
}

// The fields a name stands for, or none.
std::vector<size_t> Find(const Offer &offer, const Index &index, const std::string &name) {
  const std::string u = Upper(name);
  for (int which = 0; which < 4; ++which) {
    auto it = index.at[which].find(u);
    if (it == index.at[which].end()) continue;
    if (which % 2 == 0) return {it->second};
    return offer.groups[it->second].fields;
  }
  return {};
}

Choice Refusal(ChoiceError error, std::string name) {
  Choice c;
  c.error = error;
  c.name = std::move(name);
  return c;
}

// An unnamed field keeps its place's key: a field given that name is told
// apart from it as from any other.
void ApartFromKeys(std::vector<std::string> *names, const std::vector<bool> &fixed, size_t table) {
  std::vector<std::string> keys(names->begin(), names->begin() + (ptrdiff_t)table);
  for (size_t i = 0; i < table; ++i)
    if (fixed[i]) keys[i] = UnnamedKey(i);
  MakeDistinct(&keys, std::vector<bool>(fixed.begin(), fixed.begin() + (ptrdiff_t)table));
  for (size_t i = 0; i < table; ++i)
    if (!fixed[i]) (*names)[i] = std::move(keys[i]);
}

}  // namespace

std::string UnnamedKey(size_t field) { return "field_" + std::to_string(field + 1); }

Choice Choose(Offer offer, const char *list, bool sql) {
  std::vector<bool> fixed;
  const Names written = Written(offer, &fixed);
  const Names sql_names = AsSql(written, fixed, offer.table);
  Names shown = sql ? sql_names : written;
  Choice choice;
  if (!list) {
    if (offer.keyed) ApartFromKeys(&shown.fields, fixed, offer.table);
    for (size_t i = 0; i < offer.table; ++i) {
      choice.fields.push_back(std::move(offer.fields[i]));
      if (!fixed[i] && !(offer.as_written && !sql)) choice.fields.back().name = shown.fields[i];
    }
    return choice;
  }
  const Names &other = sql ? written : sql_names;
  Index index;
  index.Add(0, shown.fields);
  index.Add(1, shown.groups);
  index.Add(2, other.fields);
  index.Add(3, other.groups);
  std::vector<bool> taken(offer.fields.size(), false);
  for (const std::string &name : Split(list)) {
    if (name.empty()) return Refusal(ChoiceError::kEmpty, list);
    const std::vector<size_t> found = Find(offer, index, name);
    if (found.empty()) {
      Choice c = Refusal(ChoiceError::kUnknown, name);
      c.names = Listed(shown);
      return c;
    }
    for (size_t i : found) {
      if (taken[i]) return Refusal(ChoiceError::kTwice, shown.fields[i]);
      taken[i] = true;
      choice.fields.push_back(offer.fields[i]);
      choice.fields.back().name = shown.fields[i];
    }
    if (choice.fields.size() > (size_t)qrn::kTableRows) return Refusal(ChoiceError::kTooMany, name);
  }
  return choice;
}

}  // namespace layout
