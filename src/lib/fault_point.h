// src/lib/fault_point.h — a test seam for the file operations of one save: they are counted from 1
// and the chosen one fails instead of running, so that a test can fail every step in turn.
#pragma once

namespace host {

class FaultPoint {
 public:
  // 0 fails nothing.
  explicit FaultPoint(int fail_operation) : fail_operation_(fail_operation) {}
  // Called before each operation: true when this one is to fail.
  bool fails() { return ++count_ == fail_operation_; }

 private:
  int fail_operation_;
  int count_ = 0;
};

}  // namespace host
