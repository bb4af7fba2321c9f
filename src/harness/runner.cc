#include "harness/runner.h"

#include "control/program.h"
#include "emu/dos.h"
#include "emu/trace.h"

namespace harness {

int run_program(emu::Machine& machine, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  words.push_back(machine.straps().program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // Bound for the run only, whatever way the program leaves; like DOS at the
  // end of a program, the files it left open are closed.
  struct Binding {
    emu::Machine& m;
    explicit Binding(emu::Machine& machine) : m(machine) { emu::bind(&m); }
    ~Binding() {
      m.dos().close_all();
      emu::bind(nullptr);
    }
  } binding(machine);
  try {
    return vtu::program_main(static_cast<int>(words.size()), argv.data());
  } catch (const emu::ProgramExit& e) {
    return e.status;
  } catch (const emu::KeysExhausted&) {
    return kExitKeysExhausted;
  }
}

}  // namespace harness
