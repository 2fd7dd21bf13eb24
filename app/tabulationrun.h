// A tabulation run: the project is saved to a temporary file, the engine is
// started on it, and the run's own timer pumps the engine's lines into the
// output pane and advances the progress panel until the engine ends or the
// user presses Stop.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QTimer>

#include "platform/childprocess.h"

class MainWindow;

class RunProgressPanel;

class TabulationRun : public QObject {
  Q_OBJECT
 public:
  explicit TabulationRun(MainWindow& window);
  ~TabulationRun() override;

  // Start as the toolbar runs it: the panel is shown modally while the timer
  // ticks inside, and closes when the engine ends or with Stop.
  void startModal();
  // startModal in its two halves around the panel's showing, so a run can be
  // driven without a nested event loop: start returns whether a run began
  // (the panel then waits to be shown); panelClosed takes the panel's result
  // (Accepted = Stop).
  bool start();
  void panelClosed(int result);
  // One tick: the engine's new lines into the pane, the panel advanced, and
  // the end of the run when the engine has ended.
  void tick();
  // Ends a running engine without a word (the program is closing).
  void stopEngine();
  // The marks and the panel of an idle window.
  void finish();

  quistrel::ChildProcess engine;
  QTimer* timer = nullptr;
  RunProgressPanel* panel = nullptr;  // while a run is in progress
  int textsDone = 0;                  // progress lines the engine has written
  QList<QIcon> animationFrames;       // 4 frames, 32 x 32
  int animationFrame = 0;             // the frame in view

 private:
  void showNextFrame();

  MainWindow& window;
};
