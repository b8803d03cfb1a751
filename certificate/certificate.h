#pragma once

#include <string>

#include "records/session_record.h"

namespace trimbench {

// The session's calibration certificate, an A4 PDF: the board and its serial number, the
// operator, the bench and the date; the meters with their identity and calibration due date;
// a table per calibration state with target, tolerance, as found, as left and outcome; the
// decision rule and the overall result; a plot per state of each channel's deviation from its
// target against the tolerance band, and, where a sweep was recorded, of each channel's
// deviation from the ideal line. A session that lacks any as-left reading is marked incomplete
// on every page.
std::string certificate_pdf(const SessionRecord& session);

// Writes it to the file; throws RecordsError naming the file when it cannot, and leaves no
// part of a certificate behind.
void write_certificate(const SessionRecord& session, const std::string& path);

}  // namespace trimbench
