// What the client editor's Brand segment shows, built in one place so the page does not depend on how the
// brand pane is made.
#pragma once

class QWidget;

namespace tavo {

class AppModel;
class ClientCopy;

// The Brand segment's pane over the editor's copy of the client.
QWidget *makeBrandSegment(AppModel &store, ClientCopy &copy, QWidget *parent);

} // namespace tavo
