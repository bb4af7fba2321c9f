#include "harness/runner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/files.h"
#include "control/program.h"
#include "emu/dos.h"
#include "emu/keyboard.h"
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

namespace {
std::filesystem::path make_temp_root() {
  std::string templ = (std::filesystem::temp_directory_path() / "vtu-test-XXXXXX").string();
  char* made = mkdtemp(templ.data());
  if (!made) {
    std::perror("mkdtemp");
    std::abort();
  }
  return made;
}
}  // namespace

TestPc::TestPc(emu::Straps straps) : root_(make_temp_root()) {
  drive_c_ = root_ / "c";
  cwd_ = root_ / "cwd";
  std::filesystem::create_directories(drive_c_);
  std::filesystem::create_directories(cwd_);
  write_c("AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\VTU\r\n");
  emu::MachineConfig config;
  config.drive_c = drive_c_;
  config.current_dir = cwd_;
  config.straps = std::move(straps);
  config.clock = emu::ClockMode::kVirtual;
  machine_ = std::make_unique<emu::Machine>(config);
  machine_->trace().record(true);
  machine_->power_on();
}

TestPc::~TestPc() {
  machine_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

int TestPc::run(const std::vector<std::string>& args, const std::string& keys) {
  out_.clear();
  machine_->trace().clear();
  machine_->keyboard().clear();
  std::vector<uint16_t> parsed;
  std::string error;
  if (!emu::parse_key_script(keys, &parsed, &error)) {
    std::fprintf(stderr, "bad key script: %s\n", error.c_str());
    std::abort();
  }
  machine_->keyboard().push(parsed);
  machine_->on_stdout = [this](std::string_view s) { out_.append(s); };
  int status = run_program(*machine_, args);
  machine_->on_stdout = nullptr;
  return status;
}

const std::vector<std::string>& TestPc::trace() const { return machine_->trace().lines(); }

std::string TestPc::read_c(const std::string& name) const {
  return base::read_file(drive_c_ / name);
}

void TestPc::write_c(const std::string& name, const std::string& bytes) const {
  std::ofstream out(drive_c_ / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace harness
