#pragma once

#include <span>
#include <string_view>

#include "records/database.h"

namespace trimbench {

// One step of the records' schema: the statements that bring a database of the version before
// to `version`. "{id}" in a statement stands for the column type of a table's own number.
struct SchemaStep {
  int version;
  std::span<const std::string_view> statements;
};

// The steps from an empty database to the version this program writes, in order.
std::span<const SchemaStep> schema_steps();

// The version the database holds: 0 for one that holds nothing yet. Reads only. Throws
// RecordsError for a database that holds tables of something else.
int schema_version(Database& database);

// Brings the database to the last of the steps: a newer one is refused with one line and left
// as it is; an older one is brought forward in one transaction, and stays as it was if any step
// fails. Writes nothing to a database that is already there.
void bring_schema_forward(Database& database, std::span<const SchemaStep> steps = schema_steps());

}  // namespace trimbench
