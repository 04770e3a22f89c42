// File times (100 ns units since 1601) split into date and time fields.
#include "engine/file/archive.h"
#include "platform/file.h"

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  // 719468 is the day count from 0000-03-01 to 1970-01-01; starting years in March puts the leap
  // day last, and 146097 days make one 400-year era.
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = int(doy - (153 * mp + 2) / 5 + 1);
  *m = int(mp < 10 ? mp + 3 : mp - 9);
  *y = int(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

}  // namespace

void FileTimeToFindTime(uint64_t fileTime, FileDateTime* out) {
  // A zero time is taken as no time and gives all-zero fields.
  if (fileTime == 0) {
    *out = FileDateTime{};
    return;
  }
  int fields[6];
  if (PlatFileTimeToLocal(fileTime, fields)) {
    *out = FileDateTime{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    return;
  }
  // Used when the platform gives no local conversion, in UTC: 10,000,000 ticks per second and
  // 11644473600 seconds from 1601 to 1970.
  int64_t seconds = int64_t(fileTime / 10000000) - 11644473600LL;
  // Floor division keeps rest in 0..86399 before 1970: seconds -1 gives day -1 and rest 86399,
  // which is 23:59:59.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  CivilFromDays(days, &out->year, &out->month, &out->day);
  out->hour = int(rest / 3600);
  out->minute = int(rest / 60 % 60);
  out->second = int(rest % 60);
}
