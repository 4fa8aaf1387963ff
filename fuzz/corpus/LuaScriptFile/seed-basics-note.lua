-- Keeps a note across compiles and project saves: script_saveData hands it over, the next
-- state gets it back through script_loadData. At the prompt, type   note = "take two"
-- then compile again and type   note
note = ""

function script_saveData()
  return note
end

function script_loadData(data)
  note = data
  print("note kept: " .. note)
end
