-- Neovim's own LSP client against vosk-korvo lsp, headless: the missing-target diagnostic of
-- `10 goto 30`, gone once `30 end` is added; go to definition from the 30 to line 30; the
-- references of line 30. Each finding is written as a line to $VOSK_RESULTS.
-- Run: VOSK_KORVO=... VOSK_LISTING=... VOSK_RESULTS=... nvim --headless --clean -c 'luafile nvim.lua'
local common = dofile(vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':h') .. '/common.lua')
common.run(function()
  local buffer, client = common.start()
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    common.say(string.format('diagnostic %d:%d %s %s', d.lnum + 1, d.col + 1, common.code(d), d.message))
  end
  vim.api.nvim_buf_set_lines(buffer, -1, -1, false, { '30 end' })
  assert(vim.wait(15000, function() return #vim.diagnostic.get(buffer) == 0 end, 20), 'the diagnostic stays')
  common.say('diagnostics none')
  -- From the 30 of `10 goto 30` (line 1, column 9) to its line.
  vim.api.nvim_win_set_cursor(0, { 1, 8 })
  common.definition_and_references(buffer, client)
  vim.lsp.stop_client(client)
end)
