-- Neovim's own LSP client against vosk-korvo lsp on a labelled listing (*.lbas), headless: the
-- label error where it stands; go to definition from a use of @top to its definition; the
-- references of @top; renaming it everywhere. Each finding is a line in $VOSK_RESULTS.
-- Run: VOSK_KORVO=... VOSK_LISTING=... VOSK_RESULTS=... nvim --headless --clean -c 'luafile nvim-labels.lua'
local results = assert(io.open(os.getenv('VOSK_RESULTS'), 'w'))
local function say(text) results:write(text, '\n'); results:flush() end
local ok, failure = pcall(function()
  vim.cmd('edit ++enc=latin1 ' .. vim.fn.fnameescape(os.getenv('VOSK_LISTING')))
  local buffer = vim.api.nvim_get_current_buf()
  local client = vim.lsp.start_client({
    name = 'vosk-korvo',
    cmd = { 'node', os.getenv('VOSK_KORVO'), 'lsp', '--stdio' },
    root_dir = vim.fn.fnamemodify(os.getenv('VOSK_LISTING'), ':h'),
  })
  vim.lsp.buf_attach_client(buffer, client)
  assert(vim.wait(15000, function() return #vim.diagnostic.get(buffer) > 0 end, 20), 'no diagnostics')
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code) or ''
    say(string.format('diagnostic %d:%d %s', d.lnum + 1, d.col + 1, code))
  end
  -- From the @top of `goto @top` (row 3, column 6) to where it is defined.
  vim.api.nvim_win_set_cursor(0, { 3, 6 })
  local found = vim.lsp.buf_request_sync(buffer, 'textDocument/definition', vim.lsp.util.make_position_params(), 10000)
  local location = found[client].result
  if location[1] then location = location[1] end
  vim.lsp.util.jump_to_location(location, 'latin1')
  say('definition ' .. vim.api.nvim_win_get_cursor(0)[1] .. ' ' .. vim.api.nvim_get_current_line())
  local params = vim.lsp.util.make_position_params()
  params.context = { includeDeclaration = false }
  local refs = vim.lsp.buf_request_sync(buffer, 'textDocument/references', params, 10000)[client].result
  for _, ref in ipairs(refs) do
    say(string.format('reference %d:%d', ref.range.start.line + 1, ref.range.start.character + 1))
  end
  local rename = vim.lsp.util.make_position_params()
  rename.newName = 'start'
  local edit = vim.lsp.buf_request_sync(buffer, 'textDocument/rename', rename, 10000)[client].result
  vim.lsp.util.apply_workspace_edit(edit, 'latin1')
  say('renamed ' .. table.concat(vim.api.nvim_buf_get_lines(buffer, 0, 3, false), ' / '))
  vim.lsp.stop_client(client)
end)
if not ok then say('failed ' .. tostring(failure)) end
results:close()
vim.cmd('qa!')
