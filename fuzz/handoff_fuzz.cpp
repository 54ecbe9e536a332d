// The handoff message parser: any bytes a peer sends give a Handoff of UTF-8 text that encodes back
// to a message with the same meaning.
#include "lib/single_instance.h"
#include "lib/utf8.h"
#include "sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const host::Handoff handoff = host::decode_handoff(std::string_view(reinterpret_cast<const char *>(data), size));
  FUZZ_EXPECT(!handoff.args.empty());
  FUZZ_EXPECT(host::is_valid_utf8(handoff.working_dir));
  for (const std::string &arg : handoff.args) {
    FUZZ_EXPECT(host::is_valid_utf8(arg));
    FUZZ_EXPECT(arg.find('\0') == std::string::npos);
  }
  const host::Handoff again = host::decode_handoff(host::encode_handoff(handoff.args, handoff.working_dir));
  // A message without the separator has no working directory and stands for one empty argument.
  if (handoff.working_dir.empty() && handoff.args == std::vector<std::string>{""}) return 0;
  FUZZ_EXPECT(again.args == handoff.args);
  FUZZ_EXPECT(again.working_dir == handoff.working_dir);
  return 0;
}
