-- What the Neovim scripts share: the listing opened as Latin-1 with Neovim's LSP client on
-- vosk-korvo lsp, each finding written as a line to $VOSK_RESULTS.
local M = {}
local results = assert(io.open(os.getenv('VOSK_RESULTS'), 'w'))

function M.say(text) results:write(text, '\n'); results:flush() end

-- Opens $VOSK_LISTING (one character a byte: as Latin-1) and starts the client; waits for
-- diagnostics. Gives the buffer and the client.
function M.start()
  vim.cmd('edit ++enc=latin1 ' .. vim.fn.fnameescape(os.getenv('VOSK_LISTING')))
  local buffer = vim.api.nvim_get_current_buf()
  local client = vim.lsp.start_client({
    name = 'vosk-korvo',
    cmd = { 'node', os.getenv('VOSK_KORVO'), 'lsp', '--stdio' },
    cmd_env = { NODE_OPTIONS = '--max-semi-space-size=1' },
    root_dir = vim.fn.fnamemodify(os.getenv('VOSK_LISTING'), ':h'),
  })
  vim.lsp.buf_attach_client(buffer, client)
  assert(vim.wait(15000, function() return #vim.diagnostic.get(buffer) > 0 end, 20), 'no diagnostics')
  return buffer, client
end

-- The code of a diagnostic, as the client keeps it.
function M.code(d) return d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code) or '' end

-- From the cursor to its definition, said with its row and text; then its references.
function M.definition_and_references(buffer, client)
  local found = vim.lsp.buf_request_sync(buffer, 'textDocument/definition', vim.lsp.util.make_position_params(), 10000)
  local location = found[client].result
  if location[1] then location = location[1] end
  vim.lsp.util.jump_to_location(location, 'latin1')
  M.say('definition ' .. vim.api.nvim_win_get_cursor(0)[1] .. ' ' .. vim.api.nvim_get_current_line())
  local params = vim.lsp.util.make_position_params()
  params.context = { includeDeclaration = false }
  local refs = vim.lsp.buf_request_sync(buffer, 'textDocument/references', params, 10000)[client].result
  for _, ref in ipairs(refs) do
    M.say(string.format('reference %d:%d', ref.range.start.line + 1, ref.range.start.character + 1))
  end
end

-- Runs `body`, says how it failed if it did, and ends Neovim.
function M.run(body)
  local ok, failure = pcall(body)
  if not ok then M.say('failed ' .. tostring(failure)) end
  results:close()
  vim.cmd('qa!')
end

return M
