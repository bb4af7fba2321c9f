// The page's side of the wasm's imports: each hands over to the page
// (web/page/vtu_page.js, Module.vtuPage).
mergeInto(LibraryManager.library, {
  vtu_page_canvas_width: function() { return Module.vtuPage.canvas.width; },
  vtu_page_canvas_height: function() { return Module.vtuPage.canvas.height; },
  vtu_page_draw: function(rgba, w, h, y, rows) { Module.vtuPage.draw(HEAPU8, rgba, w, h, y, rows); },
  vtu_page_title: function(text) { Module.vtuPage.setTitle(UTF8ToString(text)); },
  vtu_page_download: function(path) { Module.vtuPage.download(UTF8ToString(path)); },
  vtu_page_bell: function() { Module.vtuPage.bell(); },
  vtu_page_screen_text: function(text) { Module.vtuPage.setScreenText(UTF8ToString(text)); },
  vtu_page_next_key: function(code, size, mods) {
    const key = Module.vtuPage.nextKey();
    if (!key) return 0;
    stringToUTF8(key.code, code, size);
    HEAP32[mods >> 2] = key.mods;
    return 1;
  },
  vtu_page_ended: function(status) { Module.vtuPage.ended(status); },
  vtu_page_committed: function(dir) { Module.vtuStore.committed(UTF8ToString(dir)); },

});
