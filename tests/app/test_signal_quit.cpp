// A shutdown (SIGTERM) and a lost session (SIGHUP) end the station as its quit button does; the
// handlers the program had before come back when the console closes.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "app/signal_quit.h"

namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return a ? *a : *QCoreApplication::instance();
}

bool wait_for(const int& count, int want) {
  QDeadlineTimer deadline(3000);
  while (count < want && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return count >= want;
}

sighandler_t handler_of(int signo) {
  struct sigaction sa {};
  ::sigaction(signo, nullptr, &sa);
  return sa.sa_handler;
}

TEST(QuitOnSignals, TermAndHupEachEndTheRunOnceAndTheOldHandlersReturn) {
  app();
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGHUP, SIG_IGN);
  {
    int quits = 0;
    keld::QuitOnSignals quit([&] { ++quits; });
    EXPECT_NE(handler_of(SIGTERM), SIG_DFL);
    ::raise(SIGTERM);
    ASSERT_TRUE(wait_for(quits, 1)) << "SIGTERM did not end the run";
    ::raise(SIGHUP);
    ASSERT_TRUE(wait_for(quits, 2)) << "SIGHUP did not end the run";
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(quits, 2);
  }
  EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
  EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
  ::signal(SIGHUP, SIG_DFL);
}

}  // namespace
