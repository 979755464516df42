// The import that hands control back to the page at each displayed frame (see web/c_api.cpp).
// Asyncify saves the machine's call stack here; the page's runFrame() resumes it.
mergeInto(LibraryManager.library, {
  vux_wait_frame__deps: ['$Asyncify'],
  vux_wait_frame: function () {
    Asyncify.handleSleep(function (wakeUp) {
      Module['vuxResume'] = wakeUp;
    });
  },
});
