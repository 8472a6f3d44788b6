// Run requests as the tests state them: the files and the fields, then only what a case changes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/field.h"
#include "core/run.h"

namespace quorvane::testing {

// A request that cuts `fields` out of `input` into `output`; every other member as run_request
// has it.
inline run_request request_for(std::string input, std::string output,
                               std::vector<typ_field> fields) {
  run_request request;
  request.input_path = std::move(input);
  request.output_path = std::move(output);
  request.fields = std::move(fields);
  return request;
}

}  // namespace quorvane::testing
