# Turns CHANGELOG.md into the Debian changelog that the package carries, so that the changelog
# for people stays the one place its entries are written:
#   awk -v package=NAME -v version=X.Y.Z -v maintainer='Name <address>' -f debian_changelog.awk
# Before the first entry anything goes; an entry is a heading "## X.Y.Z (YYYY-MM-DD)" and its
# items "- text", continued on lines indented by two spaces. The newest entry, the first, must
# be the project's version. Any other line fails the conversion, naming it.

function fail(what) {
  printf "%s:%d: %s\n", FILENAME, FNR, what > "/dev/stderr"
  failed = 1
  exit 1
}

# RFC 2822, as a Debian changelog's trailer has it, at midnight UTC.
function rfc2822_date(iso, parts, year, month, day, offsets, days, months, y, weekday) {
  split(iso, parts, "-")
  year = parts[1] + 0
  month = parts[2] + 0
  day = parts[3] + 0
  if (month < 1 || month > 12 || day < 1 || day > 31) {
    fail("no such date: " iso)
  }
  split("0 3 2 5 0 3 5 1 4 6 2 4", offsets, " ")
  split("Sun Mon Tue Wed Thu Fri Sat", days, " ")
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", months, " ")
  y = month < 3 ? year - 1 : year
  weekday = (y + int(y / 4) - int(y / 100) + int(y / 400) + offsets[month] + day) % 7
  return sprintf("%s, %02d %s %d 00:00:00 +0000", days[weekday + 1], day, months[month], year)
}

function line(text) {
  if (length(text) > 80) {
    fail("longer than the 80 columns of a Debian changelog once converted")
  }
  print text
}

function close_entry() {
  if (entries > 0) {
    if (items == 0) {
      fail("the entry for " entry_version " has no items")
    }
    print ""
    print " -- " maintainer "  " entry_date
  }
}

/^## / {
  if ($0 !~ /^## [0-9]+\.[0-9]+\.[0-9]+ \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/) {
    fail("an entry's heading is \"## X.Y.Z (YYYY-MM-DD)\"")
  }
  close_entry()
  entry_version = $2
  if (entries == 0 && entry_version != version) {
    fail("the newest entry is " entry_version ", the project's version " version)
  }
  entry_date = rfc2822_date(substr($3, 2, 10))
  if (entries > 0) {
    print ""
  }
  print package " (" entry_version ") unstable; urgency=medium"
  print ""
  entries++
  items = 0
  next
}

entries == 0 || /^$/ { next }

/^- / {
  line("  * " substr($0, 3))
  items++
  next
}

/^  [^ ]/ && items > 0 {
  line("    " substr($0, 3))
  next
}

{ fail("neither an item \"- \" nor its continuation indented by two spaces") }

END {
  if (failed) {
    exit 1
  }
  if (entries == 0) {
    fail("no entry \"## X.Y.Z (YYYY-MM-DD)\"")
  }
  close_entry()
}
