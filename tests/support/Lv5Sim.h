#pragma once
// Runs the instrument simulator lv5sim from a test.
//
//   TempDir dir;
//   Lv5Sim sim;
//   ASSERT_TRUE(sim.Start({"--link", dir.File("com1"), "--seed", "7"}));
//   ScopedEnv com1("LVM5_COM1", dir.File("com1"));   // or sim.SlavePath()
//   ... CInstrumentLink / the measurement dialog talks to it ...
//   sim.Kill();              // the instrument vanishes (SIGKILL)
//   ASSERT_TRUE(sim.Restart());  // same arguments, the --link now points anew
//
// Linking lvm5_test_support builds lv5sim first; the binary is found through
// LVM5_LV5SIM_PATH. The simulator ends with the thread that started it, so a
// crashed test leaves none behind: start it from the test's own thread.
#include <sys/types.h>

#include <string>
#include <vector>

namespace lvm5::test {

class Lv5Sim {
  public:
    Lv5Sim() = default;
    ~Lv5Sim();
    Lv5Sim(const Lv5Sim&) = delete;
    Lv5Sim& operator=(const Lv5Sim&) = delete;

    static std::string BinaryPath();

    // Starts lv5sim with the arguments and reads the device path from its
    // first line (waits at most 10 s). False if it did not start.
    bool Start(const std::vector<std::string>& args = {});
    // Stops a running one and starts again with the same arguments.
    bool Restart();
    // SIGTERM and wait (the --link is removed); SIGKILL after 5 s.
    void Stop();
    // SIGKILL and wait: a sudden loss, the --link is left dangling.
    void Kill();
    // True while the process has not exited.
    bool Running();
    // Waits up to timeoutMs for the process to exit on its own; its exit
    // status (as from waitpid's WEXITSTATUS), or -1 if it did not exit.
    int WaitExit(int timeoutMs);

    const std::string& SlavePath() const { return m_slavePath; }
    pid_t Pid() const { return m_pid; }

  private:
    void Reap(int signal);

    pid_t m_pid = -1;
    int m_exitStatus = -1;
    std::vector<std::string> m_args;
    std::string m_slavePath;
};

}  // namespace lvm5::test
