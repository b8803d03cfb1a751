#include "records/session_export.h"

#include <gtest/gtest.h>

#include "records/testing/sample_session.h"

namespace trimbench {
namespace {

TEST(SessionExport, Placeholder) {}

}  // namespace
}  // namespace trimbench
