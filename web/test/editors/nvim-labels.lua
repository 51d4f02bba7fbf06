-- Neovim's own LSP client against vosk-korvo lsp on a labelled listing (*.lbas), headless: the
-- label error where it stands; go to definition from a use of @top to its definition; the
-- references of @top; renaming it everywhere. Each finding is a line in $VOSK_RESULTS.
-- Run: VOSK_KORVO=... VOSK_LISTING=... VOSK_RESULTS=... nvim --headless --clean -c 'luafile nvim-labels.lua'
local common = dofile(vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':h') .. '/common.lua')
common.run(function()
  local buffer, client = common.start()
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    common.say(string.format('diagnostic %d:%d %s', d.lnum + 1, d.col + 1, common.code(d)))
  end
  -- From the @top of `goto @top` (row 3, column 6) to where it is defined.
  vim.api.nvim_win_set_cursor(0, { 3, 6 })
  common.definition_and_references(buffer, client)
  local rename = vim.lsp.util.make_position_params()
  rename.newName = 'start'
  local edit = vim.lsp.buf_request_sync(buffer, 'textDocument/rename', rename, 10000)[client].result
  vim.lsp.util.apply_workspace_edit(edit, 'latin1')
  common.say('renamed ' .. table.concat(vim.api.nvim_buf_get_lines(buffer, 0, 3, false), ' / '))
  vim.lsp.stop_client(client)
end)
